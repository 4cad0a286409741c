import type { UpdateCandidate } from './update-candidate';

/** The result of the last check, as the interface shows it. */
export type UpdateView =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'upToDate' }
  | { kind: 'available'; candidate: UpdateCandidate }
  | { kind: 'error'; code: string };
