import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryLogger } from '../composition/memory-logger';
import { NewsletterClient } from './newsletter-client';

// The wire itself (status codes, headers, body, a real time-out) is tested against a real
// HTTPS service in Chromium; these cover what needs a clock or a look at the log.
afterEach(() => vi.useRealTimers());

describe('the newsletter client', () => {
  it('without a base address answers unavailable and sends nothing', async () => {
    const fetchImpl = vi.fn<typeof fetch>();
    const client = new NewsletterClient({ apiBaseUrl: '', fetch: fetchImpl });
    expect(await client.subscribe('ana@example.com', 'en')).toEqual({ ok: false, code: 'unavailable' });
    expect(fetchImpl).not.toHaveBeenCalled();
  });

  it('drops every trailing slash of the base address', async () => {
    const fetchImpl = vi.fn<typeof fetch>(async () => new Response(null, { status: 204 }));
    const client = new NewsletterClient({ apiBaseUrl: 'https://signup.test/api///', fetch: fetchImpl });
    expect(client.apiBaseUrl).toBe('https://signup.test/api');
    expect(await client.subscribe('ana@example.com', 'en')).toEqual({ ok: true });
    expect(fetchImpl.mock.calls[0]![0]).toBe('https://signup.test/api/v1/newsletter/subscribe');
  });

  it('gives up after 10 seconds by default with timeout', async () => {
    vi.useFakeTimers();
    const fetchImpl = vi.fn<typeof fetch>(
      (_, init) =>
        new Promise((_, reject) => init!.signal!.addEventListener('abort', () => reject(init!.signal!.reason))),
    );
    const client = new NewsletterClient({ apiBaseUrl: 'https://signup.test', fetch: fetchImpl });
    const answer = client.subscribe('ana@example.com', 'en');
    await vi.advanceTimersByTimeAsync(9_999);
    expect(fetchImpl.mock.calls[0]![1]!.signal!.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await answer).toEqual({ ok: false, code: 'timeout' });
  });

  it.each([
    ['a plain abort', new DOMException('aborted', 'AbortError'), 'timeout'],
    ['a refused connection', new TypeError('Failed to fetch'), 'network'],
    ['something that is not an error', 'odd', 'network'],
  ])('answers %s with its code and never rejects', async (_, thrown, code) => {
    const client = new NewsletterClient({ apiBaseUrl: 'https://signup.test', fetch: () => Promise.reject(thrown) });
    expect(await client.subscribe('ana@example.com', 'en')).toEqual({ ok: false, code });
  });

  it('logs the outcome by its code, never the address', async () => {
    const logger = new MemoryLogger();
    const statuses = [201, 429];
    const client = new NewsletterClient({
      apiBaseUrl: 'https://signup.test',
      fetch: async () => new Response(null, { status: statuses.shift() }),
      logger,
    });
    await client.subscribe('ana.secret@example.com', 'pt-BR');
    await client.subscribe('ana.secret@example.com', 'pt-BR');
    const log = await logger.readAll();
    expect(log).not.toMatch(/ana|secret|example/);
    expect(log.trim().split('\n').map((line) => JSON.parse(line))).toMatchObject([
      { level: 'info', message: 'Inscrição na newsletter concluída' },
      { level: 'warn', message: 'Falha na inscrição na newsletter', context: { code: 'rate_limited' } },
    ]);
  });
});
