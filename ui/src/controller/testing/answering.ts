import type { ControllerRig } from './controller-rig';
import { settle } from './settle';

/** Runs a flow that waits on the modal, answering each request in turn. */
export async function answering<T>(rig: ControllerRig, flow: Promise<T>, ...answers: boolean[]): Promise<{ result: T; asked: string[] }> {
  const asked: string[] = [];
  let done = false;
  const running = flow.finally(() => (done = true));
  while (!done) {
    await settle(2);
    const modal = rig.app.appModal;
    if (modal && answers.length > 0) {
      asked.push(modal.message);
      rig.app.resolveAppModal(answers.shift()!);
    } else if (modal && !done) {
      asked.push(modal.message);
      break;
    }
  }
  return { result: await running, asked };
}
