import { describe, expect, it } from 'vitest';
import { UseCaseFactory } from './use-case-factory';

describe('the domain facade', () => {
  const accessors = [
    'playbackRules', 'validators', 'librarySearch', 'cuePolicy', 'trackIdentity',
    'timelineEditor', 'projectCodec', 'cueIds', 'capabilityPolicy',
  ] as const;

  it('answers the same instance from every accessor, every time', () => {
    const facade = new UseCaseFactory();
    for (const name of accessors) {
      const first = facade[name]();
      expect(first, name).toBeTruthy();
      expect(facade[name](), name).toBe(first);
    }
    expect(facade.validators()).toBe(facade.validatorFactory);
  });

  it('gives each facade its own services', () => {
    expect(new UseCaseFactory().trackIdentity()).not.toBe(new UseCaseFactory().trackIdentity());
  });

  it('builds the codec over its own track identity', () => {
    const facade = new UseCaseFactory();
    const identity = facade.trackIdentity();
    identity.fileExtension = () => '.seen';
    expect(facade.projectCodec().trackFileName(1, 'a.mp3')).toBe('tracks/001.seen');
  });
});
