/**
 * The sign-up service's base address, a setting of the front end's build
 * (`ORVANE_SIGNUP_BASE_URL` when Vite builds). Empty by default: then no client is made
 * and nothing is ever sent. Its origin must be among the page policy's connect sources.
 */
export const SIGNUP_BASE_URL: string = (import.meta.env.ORVANE_SIGNUP_BASE_URL as string | undefined) ?? '';
