// Prints the failed tests of vitest's JSON reports, one short line each, so that the end of
// a long run (often all that is kept of it) says what failed and why.
import { readFileSync } from 'node:fs';
import { relative } from 'node:path';

const MESSAGE_CHARS = 400;
const plain = (text) => text.replace(/\x1b\[[0-9;]*m/g, '');
const strip = (text) => plain(text).replace(/\s+/g, ' ').trim();

/** The error's own line and where in the project's code it was raised, not in its packages. */
function brief(failure) {
  const lines = plain(failure).split('\n');
  const frame = lines.find((line) => /^\s*at /.test(line) && !line.includes('node_modules'));
  const where = frame ? ` (${frame.trim().replace(/^at /, '').replace(process.cwd() + '/', '')})` : '';
  return (strip(lines[0]) + where).slice(0, MESSAGE_CHARS);
}

for (const path of process.argv.slice(2)) {
  let report;
  try {
    report = JSON.parse(readFileSync(path, 'utf8'));
  } catch {
    continue;
  }
  for (const file of report.testResults ?? []) {
    const name = relative(process.cwd(), file.name);
    const failed = (file.assertionResults ?? []).filter((test) => test.status === 'failed');
    if (failed.length === 0 && file.status === 'failed') {
      console.log(`FAILED ${name}: ${strip(file.message ?? '').slice(0, MESSAGE_CHARS)}`);
    }
    for (const test of failed) {
      const message = brief((test.failureMessages ?? [])[0] ?? '');
      console.log(`FAILED ${name} > ${test.fullName ?? test.title} (${Math.round(test.duration ?? 0)} ms): ${message}`);
    }
  }
}
