/** Where the open project stands with its writes, as the header shows it. */
export type SaveState = 'idle' | 'unsaved' | 'saved' | 'error';
