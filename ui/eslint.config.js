// Keeps the source folders' imports pointing one way. Each folder may import itself and the
// folders listed for it; an import of any other of our folders fails the lint.
import tsParser from '@typescript-eslint/parser';
import svelteParser from 'svelte-eslint-parser';

const SCREENS = ['kit', 'cues', 'frame', 'tour', 'newsletter', 'updates'];
const BASE = ['model', 'logging'];

const MAY_IMPORT = {
  model: [],
  logging: [],
  i18n: ['model'],
  audio: BASE,
  storage: BASE,
  controller: [...BASE, 'i18n', 'audio', 'storage'],
  // Screens read the controller, never the engine, the stores or the shell.
  ...Object.fromEntries(SCREENS.map((screen) => [screen, [...BASE, 'i18n', 'controller', ...SCREENS]])),
  // The desktop's side of the storage ports.
  shell: [...BASE, 'storage'],
  // The composition root builds everything, so it alone may import every folder.
};

const FOLDERS = [...Object.keys(MAY_IMPORT), 'composition'];

function layer(folder) {
  const barred = FOLDERS.filter((other) => other !== folder && !MAY_IMPORT[folder].includes(other));
  const others = MAY_IMPORT[folder].filter((other) => other !== folder);
  const allowed = others.length > 0 ? others.join(', ') : 'none of the other folders';
  return {
    files: [`src/${folder}/**`],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              // Our folders are only ever reached by a relative path, and no subfolder shares a top-level folder's name.
              regex: `^(\\.\\./)+(${barred.join('|')})(/|$)`,
              message: `${folder}/ may import only ${allowed}.`,
            },
          ],
        },
      ],
    },
  };
}

export default [
  // Tests and their rigs build the real parts a screen runs over (an engine, a store, a
  // logger), so they may reach any folder.
  {
    ignores: ['src/**/*.test.ts', 'src/**/*.bench.ts', 'src/**/*.fixture.ts', 'src/**/testing/**', 'src/**/test-support/**', 'src/**/fixtures/**'],
  },
  { files: ['src/**/*.ts'], languageOptions: { parser: tsParser } },
  { files: ['src/**/*.svelte'], languageOptions: { parser: svelteParser, parserOptions: { parser: tsParser } } },
  { linterOptions: { reportUnusedDisableDirectives: 'error' } },
  ...Object.keys(MAY_IMPORT).map(layer),
];
