import { describe, expect, it } from 'vitest';
import { makeRig } from '../controller/testing/controller-rig';
import { audioFile } from '../controller/testing/audio-file';
import { settle } from '../controller/testing/settle';
import { controllerRestartGuard } from './controller-restart-guard';
import type { RestartGuard } from './restart-guard';
import { UpdateViewModel } from './update-view-model.svelte';
import { CANDIDATE, ScriptedPort } from './testing/scripted-port';

function recordingGuard(confirmed = true, preparation: Awaited<ReturnType<RestartGuard['prepare']>> = { ok: true }) {
  const log: string[] = [];
  const guard: RestartGuard = {
    confirm: async (version) => (log.push(`confirm ${version}`), confirmed),
    prepare: async () => (log.push('prepare'), preparation),
    release: () => void log.push('release'),
  };
  return { guard, log };
}

async function availableAndDownloaded(port = new ScriptedPort(), guard = recordingGuard().guard) {
  const vm = new UpdateViewModel(port, guard);
  await vm.init();
  await vm.check();
  await vm.download();
  return vm;
}

describe('UpdateViewModel', () => {
  it('checks in the background once per run, whatever the outcome', async () => {
    const port = new ScriptedPort();
    port.nextCheck = { kind: 'error', code: 'network' };
    const vm = new UpdateViewModel(port, recordingGuard().guard);
    await vm.checkInBackground();
    await vm.checkInBackground();
    expect(port.checks).toBe(1);
    expect(vm.view).toEqual({ kind: 'error', code: 'network' });
    expect(vm.hasUpdate).toBe(false);
  });

  it('ignores a check asked while one runs, and shows each result', async () => {
    const port = new ScriptedPort();
    let open!: () => void;
    port.gate = new Promise((resolve) => (open = resolve));
    const vm = new UpdateViewModel(port, recordingGuard().guard);
    const first = vm.check();
    expect(vm.view).toEqual({ kind: 'checking' });
    await vm.check();
    expect(port.checks).toBe(1);
    open();
    await first;
    expect(vm.view).toEqual({ kind: 'available', candidate: CANDIDATE });
    expect(vm.hasUpdate).toBe(true);
    port.gate = null;
    port.nextCheck = { kind: 'ok', candidate: null };
    await vm.check();
    expect(vm.view).toEqual({ kind: 'upToDate' });
    expect(vm.hasUpdate).toBe(false);
  });

  it('downloads only when integrated, available, not running and not yet downloaded', async () => {
    const port = new ScriptedPort();
    port.support = 'manual';
    const vm = new UpdateViewModel(port, recordingGuard().guard);
    await vm.init();
    await vm.check();
    await vm.download();
    expect(port.downloads).toBe(0);

    port.support = 'integrated';
    await vm.init();
    port.progressToSend = [0.4, 0.8, 1];
    let open!: () => void;
    port.gate = new Promise((resolve) => (open = resolve));
    const running = vm.download();
    expect(vm.progress).toBe(1);
    await vm.download();
    await vm.check();  // no check during a download
    expect(port.downloads).toBe(1);
    expect(port.checks).toBe(1);
    open();
    await running;
    expect(vm.progress).toBeNull();
    expect(vm.downloaded).toBe(true);
    port.gate = null;
    await vm.download();
    expect(port.downloads).toBe(1);
  });

  it('keeps a failed download in lastError, never in the view; a check touches neither', async () => {
    const port = new ScriptedPort();
    port.nextDownload = { ok: false, code: 'no_update' };
    const vm = await availableAndDownloaded(port);
    expect(vm.lastError).toBe('no_update');
    expect(vm.downloaded).toBe(false);
    expect(vm.view.kind).toBe('available');
    await vm.check();
    expect(vm.lastError).toBe('no_update');
  });

  it('a cancelled confirmation answers false, clears lastError and locks nothing', async () => {
    const { guard, log } = recordingGuard(false);
    const port = new ScriptedPort();
    const vm = await availableAndDownloaded(port, guard);
    vm.lastError = 'network';
    expect(await vm.install()).toBe(false);
    expect(vm.lastError).toBeNull();
    expect(vm.installing).toBe(false);
    expect(log).toEqual(['confirm 0.11.0']);
    expect(port.installs).toBe(0);
  });

  it('a refusal of the guard becomes blocked_ and its reason', async () => {
    const { guard } = recordingGuard(true, { ok: false, reason: 'save_failed' });
    const vm = await availableAndDownloaded(new ScriptedPort(), guard);
    expect(await vm.install()).toBe(false);
    expect(vm.lastError).toBe('blocked_save_failed');
  });

  it('a failed install releases the guard; invalid_signature alone clears downloaded', async () => {
    const port = new ScriptedPort();
    const { guard, log } = recordingGuard();
    const vm = await availableAndDownloaded(port, guard);
    port.nextInstall = { ok: false, code: 'no_update' };
    let installingDuring = false;
    const original = port.installAndRestart.bind(port);
    port.installAndRestart = async () => ((installingDuring = vm.installing), original());
    expect(await vm.install()).toBe(false);
    expect(installingDuring).toBe(true);
    expect(vm.installing).toBe(false);
    expect(log).toEqual(['confirm 0.11.0', 'prepare', 'release']);
    expect(vm.lastError).toBe('no_update');
    expect(vm.downloaded).toBe(true);
    port.nextInstall = { ok: false, code: 'invalid_signature' };
    expect(await vm.install()).toBe(false);
    expect(vm.downloaded).toBe(false);
    await vm.download();
    expect(port.downloads).toBe(2);
  });

  it('does not install without a package or while a check runs', async () => {
    const port = new ScriptedPort();
    const vm = new UpdateViewModel(port, recordingGuard().guard);
    await vm.init();
    await vm.check();
    expect(await vm.install()).toBe(false);
    await vm.download();
    let open!: () => void;
    port.gate = new Promise((resolve) => (open = resolve));
    const checking = vm.check();
    expect(await vm.install()).toBe(false);
    open();
    await checking;
    expect(port.installs).toBe(0);
  });
});

describe('the restart guard over the real controller', () => {
  async function rigWithCue() {
    const rig = makeRig();
    await rig.savedProject('/a.ovp', { tracks: [{ file: audioFile('Bell.wav') }] });
    await rig.app.openFilePath('/a.ovp');
    rig.app.addToTimeline(rig.app.library[0]);
    await rig.app.library[0].decodePromise;
    return rig;
  }

  it('a paused cue refuses the install as blocked_playing', async () => {
    const rig = await rigWithCue();
    await rig.app.playCueAt(0);
    rig.app.onEscape();
    const vm = await availableAndDownloaded(new ScriptedPort(), {
      ...controllerRestartGuard(rig.app),
      confirm: async () => true,
    });
    expect(await vm.install()).toBe(false);
    expect(vm.lastError).toBe('blocked_playing');
    expect(rig.app.restartLocked).toBe(false);
  });

  it('asks through the modal; a cancel leaves the controller unlocked', async () => {
    const rig = await rigWithCue();
    const vm = await availableAndDownloaded(new ScriptedPort(), controllerRestartGuard(rig.app));
    const installing = vm.install();
    await settle();
    expect(rig.app.appModal).toMatchObject({
      message: 'Install version 0.11.0 now? Orvane will close and reopen. The project is already saved.',
    });
    rig.app.resolveAppModal(false);
    expect(await installing).toBe(false);
    expect(vm.installing).toBe(false);
    expect(rig.app.restartLocked).toBe(false);
  });

  it('writes the pending autosave before the install and unlocks when it returns', async () => {
    const rig = await rigWithCue();
    const port = new ScriptedPort();
    const vm = await availableAndDownloaded(port, controllerRestartGuard(rig.app));
    rig.app.setProjectName('written before the install');
    let nameAtInstall = '';
    let lockedAtInstall = false;
    port.installAndRestart = async () => {
      nameAtInstall = (await rig.documentAt('/a.ovp')).name;
      lockedAtInstall = rig.app.restartLocked;
      return { ok: false, code: 'install_failed' };
    };
    const installing = vm.install();
    await settle();
    rig.app.resolveAppModal(true);
    expect(await installing).toBe(false);
    expect(nameAtInstall).toBe('written before the install');
    expect(lockedAtInstall).toBe(true);
    expect(rig.app.restartLocked).toBe(false);
    expect(vm.lastError).toBe('install_failed');
  });
});
