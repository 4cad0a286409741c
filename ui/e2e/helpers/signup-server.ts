import { createServer, type Server } from 'node:https';
import type { IncomingHttpHeaders } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { SignupTestCa } from './signup-test-ca';

/** One request as the sign-up service received it. */
export interface ReceivedRequest {
  method: string;
  path: string;
  headers: IncomingHttpHeaders;
  body: string;
}

/** A status to answer with, or "hang" for a service that never answers. */
export type SignupAnswer = number | 'hang';

/**
 * A small HTTPS sign-up service on loopback. It records every request but the browser's CORS
 * preflight, which it answers for any origin, and answers the sign-ups as the test tells it.
 */
export class SignupServer {
  readonly received: ReceivedRequest[] = [];
  readonly preflights: ReceivedRequest[] = [];
  /** Answers for the next sign-ups, first first; 201 once they are used up. */
  answers: SignupAnswer[] = [];
  readonly #server: Server;

  private constructor(server: Server) {
    this.#server = server;
  }

  static async start(ca: SignupTestCa, port = 0): Promise<SignupServer> {
    // The authority goes out with the chain, so a client that trusts only its key can match it.
    const server = createServer({ cert: ca.serverCertPem + ca.caCertPem, key: ca.serverKeyPem });
    const signup = new SignupServer(server);
    server.on('request', (request, response) => {
      const chunks: Buffer[] = [];
      request.on('data', (chunk: Buffer) => chunks.push(chunk));
      request.on('end', () => {
        const record: ReceivedRequest = {
          method: request.method ?? '',
          path: request.url ?? '',
          headers: request.headers,
          body: Buffer.concat(chunks).toString('utf8'),
        };
        const origin = request.headers.origin ?? '*';
        response.setHeader('access-control-allow-origin', origin);
        response.setHeader('vary', 'origin');
        if (request.method === 'OPTIONS') {
          signup.preflights.push(record);
          response.setHeader('access-control-allow-methods', 'POST');
          response.setHeader('access-control-allow-headers', 'content-type');
          response.writeHead(204).end();
          return;
        }
        signup.received.push(record);
        const answer = signup.answers.shift() ?? 201;
        if (answer === 'hang') return;
        response.writeHead(answer, { 'content-type': 'application/json' }).end('{"note":"not for the client to read"}');
      });
    });
    await new Promise<void>((resolve, reject) => {
      server.once('error', reject);
      server.listen(port, '127.0.0.1', () => resolve());
    });
    return signup;
  }

  get port(): number {
    return (this.#server.address() as AddressInfo).port;
  }

  get origin(): string {
    return `https://127.0.0.1:${this.port}`;
  }

  reset(): void {
    this.received.length = 0;
    this.preflights.length = 0;
    this.answers = [];
  }

  async stop(): Promise<void> {
    this.#server.closeAllConnections();
    await new Promise<void>((resolve) => this.#server.close(() => resolve()));
  }
}
