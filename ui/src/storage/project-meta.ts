/** A project's name and colour as the browser kinds keep them. */
export interface ProjectMeta {
  name: string;
  color: string;
}
