/** The program's version as the help panel shows it; the shell's configuration carries the same. */
export const APP_VERSION = '0.10.0';

const DEFAULT_PRODUCT_SITE = 'https://orvane.quillmere.com';

/** The product site's base address, without a trailing "/"; a build setting. */
export const PRODUCT_SITE_URL: string = (
  (import.meta.env.VITE_PRODUCT_SITE_URL as string | undefined) || DEFAULT_PRODUCT_SITE
).replace(/\/+$/, '');
