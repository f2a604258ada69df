// Page-side binding of the shell's updater module: checking the update feed, downloading and
// installing a signed update, and releasing the update's resource.
//
// Module commands:
//   plugin:updater|check                {}        -> null (no update) or
//                                                    { rid: number, version: string, currentVersion: string,
//                                                      date?: string, body?: string }
//   plugin:updater|download_and_install { rid }   -> null once installed; progress arrives meanwhile as
//                                                    the event below
//   plugin:resources|close              { rid }   -> null (releases the update resource)
// Download progress, sent by the shell to the page (see event.ts):
//   updater://download  payload { rid, event: 'Started', data: { contentLength?: number } }
//                               { rid, event: 'Progress', data: { chunkLength: number } }
//                               { rid, event: 'Finished', data: {} }

import { invoke } from './core';
import { listen, type DownloadEvent } from './event';

export type { DownloadEvent } from './event';

export const UPDATER_DOWNLOAD_EVENT = 'updater://download' as const;

interface UpdateMetadata {
  rid: number;
  version: string;
  currentVersion: string;
  date?: string;
  body?: string;
}

export class Update {
  readonly rid: number;
  readonly version: string;
  readonly currentVersion: string;
  readonly date: string | undefined;
  readonly body: string | undefined;

  constructor(metadata: UpdateMetadata) {
    this.rid = metadata.rid;
    this.version = metadata.version;
    this.currentVersion = metadata.currentVersion;
    this.date = metadata.date;
    this.body = metadata.body;
  }

  /** Downloads, verifies and installs the update, reporting progress to `onEvent`. */
  async downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    const unlisten = await listen(UPDATER_DOWNLOAD_EVENT, ({ payload }) => {
      if (payload?.rid === this.rid) onEvent?.({ event: payload.event, data: payload.data } as DownloadEvent);
    });
    try {
      await invoke('plugin:updater|download_and_install', { rid: this.rid });
    } finally {
      unlisten();
    }
  }

  async close(): Promise<void> {
    await invoke('plugin:resources|close', { rid: this.rid });
  }
}

/** The update the feed offers, or null when this is the newest version. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>('plugin:updater|check');
  return metadata ? new Update(metadata) : null;
}
