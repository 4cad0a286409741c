/** Which side of the trim slider moved. */
export type TrimHandle = 'start' | 'end';
