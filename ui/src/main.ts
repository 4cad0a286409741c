import './kit/style.css';
import { bootstrap } from './composition/bootstrap';

// The shell's start-up benchmark and the desktop tests read this mark.
performance.mark('orvane-first-script');

bootstrap();
