/**
 * What the operator has typed into the sign-up form. The header keeps one for as long as
 * the work screen exists, so it outlives the help panel being closed and reopened.
 */
export class NewsletterFormState {
  email = $state('');
  consent = $state(false);

  clear(): void {
    this.email = '';
    this.consent = false;
  }
}
