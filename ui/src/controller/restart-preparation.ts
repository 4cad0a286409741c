/** Why the restart guard refused an update's restart. */
export type RestartBlocker = 'playing' | 'preview' | 'busy' | 'save_failed';

/** The restart guard's answer. */
export type RestartPreparation = { ok: true } | { ok: false; reason: RestartBlocker };
