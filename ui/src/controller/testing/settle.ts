import { offThreadWork } from './off-thread-work';

/** Lets every pending promise chain run, the fakes' off-thread answers among them. */
export async function settle(rounds = 20): Promise<void> {
  // setImmediate, so that tests with fake timers settle too.
  for (let i = 0; i < rounds; i++) {
    await offThreadWork.settled();
    await new Promise<void>((resolve) => setImmediate(resolve));
  }
}
