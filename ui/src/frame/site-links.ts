import type { Locale } from '../i18n/locale';
import { PRODUCT_SITE_URL } from './build-settings';

export interface SiteLinks {
  website: string;
  licenseTerms: string;
}

/** The help panel's two pages of the product site, in the language of the interface. */
export function siteLinks(locale: Locale, base: string = PRODUCT_SITE_URL): SiteLinks {
  const prefix = locale === 'pt-BR' ? '' : '/en';
  return { website: `${base}${prefix}/`, licenseTerms: `${base}${prefix}/license/` };
}

/** The download section that the web demo's banner links to. */
export function downloadAddress(locale: Locale, base: string = PRODUCT_SITE_URL): string {
  return locale === 'en' ? `${base}/en/#downloads` : `${base}/#downloads`;
}
