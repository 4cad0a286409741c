export type UpdateActionResult = { ok: true } | { ok: false; code: string };
