import { buildTourSteps, type TourContext, type TourStep } from './tour-steps';
import type { TourPreference } from './tour-preference';

/** Whether the tour shows and which step; the overlay draws it. */
export class TourController {
  readonly preference: TourPreference;
  active = $state(false);
  stepIndex = $state(0);
  readonly steps: readonly TourStep[];
  autoStartConsumed = false;

  constructor(context: TourContext, preference: TourPreference) {
    this.preference = preference;
    this.steps = buildTourSteps(context);
  }

  get step(): TourStep {
    return this.steps[this.stepIndex];
  }

  get isFirst(): boolean {
    return this.stepIndex === 0;
  }

  get isLast(): boolean {
    return this.stepIndex === this.steps.length - 1;
  }

  start(): void {
    this.stepIndex = 0;
    this.active = true;
  }

  /** At most once per run, and only until the tour has once been finished or skipped. */
  maybeAutoStart(): boolean {
    if (this.autoStartConsumed) return false;
    this.autoStartConsumed = true;
    if (this.preference.hasSeen()) return false;
    this.start();
    return true;
  }

  next(): void {
    if (!this.active) return;
    if (this.isLast) this.finish();
    else this.stepIndex += 1;
  }

  back(): void {
    if (!this.active || this.isFirst) return;
    this.stepIndex -= 1;
  }

  skip(): void {
    if (!this.active) return;
    this.active = false;
    this.preference.markSeen('skipped');
  }

  finish(): void {
    if (!this.active) return;
    this.active = false;
    this.preference.markSeen('done');
  }
}
