/** File names the library takes as audio, by extension, letter case ignored. */
export const AUDIO_FILE_PATTERN = /\.(mp3|wav|m4a|aac|ogg|flac|aif|aiff)$/i;
