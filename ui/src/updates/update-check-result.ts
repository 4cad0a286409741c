import type { UpdateCandidate } from './update-candidate';

export type UpdateCheckResult = { kind: 'ok'; candidate: UpdateCandidate | null } | { kind: 'error'; code: string };
