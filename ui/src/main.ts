import { mount } from 'svelte';
import InterimRoot from './composition/InterimRoot.svelte';

// The shell's start-up benchmark and the desktop tests read this mark.
performance.mark('orvane-first-script');

mount(InterimRoot, { target: document.getElementById('app')! });
