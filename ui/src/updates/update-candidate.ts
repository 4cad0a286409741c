/** A newer release as the front end knows it. */
export interface UpdateCandidate {
  version: string;
  notes?: string;
  /** Publication date, Unix milliseconds. */
  releaseDate: number;
  /** The page opened when updates are manual: the product site. */
  downloadUrl: string;
}
