import { CapabilityPolicy } from './capability-policy';
import { CueIds } from './cue-ids';
import { CuePolicy } from './cue-policy';
import { LibrarySearch } from './library-search';
import { PlaybackRules } from './playback-rules';
import { ProjectCodec } from './project-codec';
import { TimelineEditor } from './timeline-editor';
import { TrackIdentity } from './track-identity';
import { ValidatorFactory } from './validator-factory';

/** The one facade over the show model's services; every accessor answers the same instance. */
export class UseCaseFactory {
  readonly #playbackRules = new PlaybackRules();
  readonly validatorFactory = new ValidatorFactory();
  readonly #librarySearch = new LibrarySearch();
  readonly #cuePolicy = new CuePolicy();
  readonly #trackIdentity = new TrackIdentity();
  readonly #timelineEditor = new TimelineEditor();
  // Built over the facade's own identity, so file names and keys follow one set of rules.
  readonly #projectCodec = new ProjectCodec(this.#trackIdentity);
  readonly #cueIds = new CueIds();
  readonly #capabilityPolicy = new CapabilityPolicy();

  playbackRules(): PlaybackRules {
    return this.#playbackRules;
  }

  validators(): ValidatorFactory {
    return this.validatorFactory;
  }

  librarySearch(): LibrarySearch {
    return this.#librarySearch;
  }

  cuePolicy(): CuePolicy {
    return this.#cuePolicy;
  }

  trackIdentity(): TrackIdentity {
    return this.#trackIdentity;
  }

  timelineEditor(): TimelineEditor {
    return this.#timelineEditor;
  }

  projectCodec(): ProjectCodec {
    return this.#projectCodec;
  }

  cueIds(): CueIds {
    return this.#cueIds;
  }

  capabilityPolicy(): CapabilityPolicy {
    return this.#capabilityPolicy;
  }
}
