/** Whether the program downloads and installs updates itself, or sends the operator to the site. */
export type InstallSupport = 'integrated' | 'manual';
