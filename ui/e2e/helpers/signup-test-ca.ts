import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/** A throw-away certificate authority and a loopback server certificate it signed. */
export interface SignupTestCa {
  dir: string;
  caCertPath: string;
  caCertPem: string;
  serverCertPem: string;
  serverKeyPem: string;
  /** Base64 SHA-256 of the authority's public key: what Chromium's SPKI allow-list takes. */
  caSpkiSha256: string;
  remove(): void;
}

function openssl(args: string[], cwd: string, input?: Buffer): Buffer {
  return execFileSync('openssl', args, { cwd, input, stdio: ['pipe', 'pipe', 'pipe'] });
}

/**
 * Made fresh by each test run with `openssl`, valid for two days, and trusted only by the
 * browser or program the test points at it; nothing on the machine trusts it.
 */
export function makeSignupTestCa(): SignupTestCa {
  const dir = mkdtempSync(join(tmpdir(), 'orvane-signup-ca-'));
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl(['req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Orvane sign-up test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign'], dir);
  openssl(['req', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=127.0.0.1'], dir);
  writeFileSync(join(dir, 'server.ext'), [
    'basicConstraints=critical,CA:FALSE',
    'keyUsage=critical,digitalSignature',
    'extendedKeyUsage=serverAuth',
    'subjectAltName=IP:127.0.0.1,DNS:localhost',
  ].join('\n'));
  openssl(['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-out', 'server.pem', '-days', '2', '-extfile', 'server.ext'], dir);
  const publicKey = openssl(['x509', '-in', 'ca.pem', '-pubkey', '-noout'], dir);
  const der = openssl(['pkey', '-pubin', '-outform', 'der'], dir, publicKey);
  const digest = openssl(['dgst', '-sha256', '-binary'], dir, der);
  return {
    dir,
    caCertPath: join(dir, 'ca.pem'),
    caCertPem: readFileSync(join(dir, 'ca.pem'), 'utf8'),
    serverCertPem: readFileSync(join(dir, 'server.pem'), 'utf8'),
    serverKeyPem: readFileSync(join(dir, 'server.key'), 'utf8'),
    caSpkiSha256: digest.toString('base64'),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}
