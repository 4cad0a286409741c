/** An entry of "recent-projects.json"; further fields of a stored entry travel along untouched. */
export interface RecentProject {
  path: string;
  name: string;
  color: string;
  /** ISO 8601 in universal time with milliseconds. */
  lastOpenedAt: string;
  [field: string]: unknown;
}
