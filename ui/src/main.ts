import './kit/style.css';
import { bootstrap } from './composition/bootstrap';
import { loadFirstScreenFonts } from './kit/first-screen-fonts';
import { installAudioTrace } from './shell/audio-trace';
import { audioTraceRequested, traceAudio } from './shell/bridge';

// The shell's start-up benchmark and the desktop tests read this mark.
performance.mark('orvane-first-script');

// Only the key-to-sound benchmark asks for it: before any audio context is made.
if (audioTraceRequested()) installAudioTrace(traceAudio);

loadFirstScreenFonts();
bootstrap();
