import { CUE_KEYS } from './cue-keys';
import { isTextEntry } from './is-text-entry';
import type { TransportKeyHandlers } from './transport-key-handlers';

function isFormField(element: Element | null): element is HTMLElement {
  return element !== null && (element.tagName === 'INPUT' || element.tagName === 'TEXTAREA');
}

/**
 * What a key press does to the show, given where the focus is in `target`. Held keys repeat
 * on purpose: a held Space steps through the cues.
 */
export function transportKeyListener(
  handlers: TransportKeyHandlers,
  target: Pick<Document, 'activeElement'> = document,
): (event: KeyboardEvent) => void {
  return (event: KeyboardEvent): void => {
    if (event.metaKey || event.ctrlKey || event.altKey) return;
    const focused = target.activeElement;
    const formField = isFormField(focused) ? focused : null;

    if (event.code === 'Space' && !isTextEntry(focused)) {
      // Keeps a focused checkbox or button from acting on the key as well.
      event.preventDefault();
      formField?.blur();
      if (event.shiftKey) handlers.onShiftSpace();
      else handlers.onSpace();
      return;
    }
    if (event.key === 'Escape') {
      event.preventDefault();
      formField?.blur();
      handlers.onEscape();
      return;
    }
    if (formField) return;
    const index = typeof event.key === 'string' ? CUE_KEYS.indexOf(event.key.toLowerCase()) : -1;
    if (index >= 0) {
      event.preventDefault();
      handlers.onCueKey(index);
    }
  };
}

/**
 * The show's keys on the whole document, in the bubbling phase, so that the application
 * root's key guard (capture phase) can keep them away while a dialog is up. Answers the
 * function that removes the listener; the program itself never calls it.
 */
export function installTransportKeys(handlers: TransportKeyHandlers, target: Document = document): () => void {
  const onKeyDown = transportKeyListener(handlers, target);
  target.addEventListener('keydown', onKeyDown);
  return () => target.removeEventListener('keydown', onKeyDown);
}

/**
 * A Space press through the same listener as the show's, with the focus on the page, for the
 * GO rehearsal. The event is made, never dispatched: no other listener sees it.
 */
export function rehearsalSpacePress(handlers: TransportKeyHandlers, page: Element | null = document.body): () => void {
  const listener = transportKeyListener(handlers, { activeElement: page });
  return () => listener(new KeyboardEvent('keydown', { code: 'Space', key: ' ' }));
}
