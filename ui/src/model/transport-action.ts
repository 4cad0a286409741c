/**
 * What the controller is asked to do. `stopAtEnd` stops and makes no cue current;
 * `stop` stops and leaves the current cue as it is.
 */
export type TransportAction =
  | { kind: 'playCue'; index: number }
  | { kind: 'resume' }
  | { kind: 'stopAtEnd' }
  | { kind: 'none' }
  | { kind: 'pause' }
  | { kind: 'stop' };

export type TransportActionKind = TransportAction['kind'];
