/**
 * The example project's audio in the resource folder "example-project", in the order
 * the project uses them. The file names keep to plain letters where the shown names
 * carry accents.
 */
export const EXAMPLE_PROJECT_FILES: readonly { fileName: string; displayName: string }[] = Object.freeze([
  { fileName: 'Sino de Cena.mp3', displayName: 'Sino de Cena.mp3' },
  { fileName: 'Aplausos.mp3', displayName: 'Aplausos.mp3' },
  { fileName: 'Chuva (loop).mp3', displayName: 'Chuva (loop).mp3' },
  { fileName: 'Batida na Porta.mp3', displayName: 'Batida na Porta.mp3' },
  { fileName: 'Campainha.mp3', displayName: 'Campainha.mp3' },
  { fileName: 'Relogio.mp3', displayName: 'Relógio.mp3' },
  { fileName: 'Vento (loop).mp3', displayName: 'Vento (loop).mp3' },
  { fileName: 'Apito.mp3', displayName: 'Apito.mp3' },
  { fileName: 'Beethoven - Para Elisa.mp3', displayName: 'Beethoven - Para Elisa.mp3' },
  {
    fileName: 'Mozart - Sonata em La Maior (Allegretto).mp3',
    displayName: 'Mozart - Sonata em Lá Maior (Allegretto).mp3',
  },
]);
