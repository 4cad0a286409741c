import { makeRig, type ControllerRig } from './controller-rig';

/** A complete export on the fake disk with the given tracks and one cue per track. */
export async function completeExport(rig: ControllerRig, path: string, name: string, files: File[]) {
  const source = makeRig();
  for (const file of files) source.app._pipeline.register(await source.app.trackImportService.persist(file));
  for (const item of source.app.library) source.app.addToTimeline(item);
  const bytes = await rig.files.exportProject({
    name,
    color: '#3ae87b',
    timeline: source.app.timeline,
    library: source.app.library,
    trackSettings: { [files[0].name.replace(/\.\w+$/, '')]: { loop: true, start: 1, end: null } },
    logText: '',
  });
  rig.desktop.files.set(path, bytes);
}
