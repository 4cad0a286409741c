import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Plugin } from 'vite';
import { MemoryLogger } from '../src/composition/memory-logger';
import type { Cue } from '../src/model/cue';
import { UseCaseFactory } from '../src/model/use-case-factory';
import { PT_BR } from '../src/i18n/pt-br-table';
import { EXAMPLE_PROJECT_FILES } from '../src/storage/example-project-files';
import { ProjectFileStore } from '../src/storage/project-file-store';
import { ZipArchive } from '../src/storage/zip-archive';

// The web demo opens its example as a complete export served beside the page. It is
// built here from the same ten recordings and settings as the desktop's example.
const EXAMPLE_COLOR = '#00796b';
const LOOPING = new Set(['Chuva (loop)', 'Vento (loop)', 'Relógio']);
const APPLAUSE = 'Aplausos';
const APPLAUSE_END_SEC = 6;

export async function buildDemoExample(folder: string): Promise<Uint8Array> {
  const useCases = new UseCaseFactory();
  const tracks = useCases.trackIdentity();
  const cuePolicy = useCases.cuePolicy();
  const cueIds = useCases.cueIds();
  const library = [];
  const timeline: Cue[] = [];
  for (const { fileName, displayName } of EXAMPLE_PROJECT_FILES) {
    const bytes = await readFile(join(folder, fileName));
    const blob = new File([bytes], displayName, { type: 'audio/mpeg' });
    const name = tracks.baseNameFromFile(displayName);
    library.push({ name, blob });
    const cue = cuePolicy.buildCue({
      id: cueIds.nextId(),
      libId: tracks.trackKey(displayName, bytes.byteLength),
      name,
      duration: null,
      savedSettings: null,
    });
    timeline.push({
      ...cue,
      loop: LOOPING.has(name),
      ...(name === APPLAUSE ? { start: 0, end: APPLAUSE_END_SEC } : {}),
    });
  }
  const store = new ProjectFileStore({ logger: new MemoryLogger(), zip: new ZipArchive(), codec: useCases.projectCodec() });
  return store.exportProject({
    name: PT_BR['example.projectName'],
    color: EXAMPLE_COLOR,
    timeline,
    library,
    trackSettings: {},
    logText: '',
  });
}

/** Emits "example-project.ove" into the build (and serves it in development). */
export function demoExamplePlugin(folder: string): Plugin {
  let built: Promise<Uint8Array> | undefined;
  const example = () => (built ??= buildDemoExample(folder));
  return {
    name: 'orvane-demo-example',
    configureServer(server) {
      server.middlewares.use('/example-project.ove', (_req, res) => {
        example().then(
          (bytes) => {
            res.setHeader('Content-Type', 'application/zip');
            res.end(bytes);
          },
          (error: unknown) => {
            res.statusCode = 500;
            res.end(String(error));
          },
        );
      });
    },
    async generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'example-project.ove', source: await example() });
    },
  };
}
