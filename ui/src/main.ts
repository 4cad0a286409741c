import './kit/style.css';
import { bootstrap } from './composition/bootstrap';
import { loadFirstScreenFonts } from './kit/first-screen-fonts';

// The shell's start-up benchmark and the desktop tests read this mark.
performance.mark('orvane-first-script');

loadFirstScreenFonts();
bootstrap();
