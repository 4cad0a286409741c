import { normaliseEffectOrder, type EffectKind } from '../model/cue';

/**
 * The order with `kind` taken out and put where `target` stood before the removal: moved
 * towards the end it lands just after the target, towards the front just before it.
 */
export function moveEffect(order: readonly unknown[] | null | undefined, kind: EffectKind, target: EffectKind): EffectKind[] {
  const list = normaliseEffectOrder(order);
  const from = list.indexOf(kind);
  const to = list.indexOf(target);
  if (from < 0 || to < 0 || from === to) return list;
  list.splice(from, 1);
  list.splice(to, 0, kind);
  return list;
}
