// The developer tools' demonstrations on the main page: the demo dispatch, loaded at mount, and the
// page events that ask it to run a script, the hero demo, or a recording of it. Release builds
// leave this out altogether: the condition is fixed when the page is built, so the scripts' module
// is not even bundled there.

import type { DemoStage } from '$lib/components/onboarding/demo-dispatch.svelte';
import { DEVELOPER_TOOLS } from '$lib/components/settings/settings-panel.svelte';
import { on } from '$lib/events/page-events';

/** Loads the demo dispatch and follows the demo events; resolves with the function that stops (none in release builds). */
export async function followDemos(stage: DemoStage): Promise<(() => void) | null> {
  if (!DEVELOPER_TOOLS) return null;
  const { DemoDispatch } = await import('$lib/components/onboarding/demo-dispatch.svelte');
  const demos = new DemoDispatch(stage);
  const stops = [
    on('quorvel:run-script', (detail) => void demos.runScript(detail?.script)),
    on('quorvel:start-hero-demo', () => void demos.runHeroDemo()),
    on('quorvel:record-hero-demo', () => void demos.recordHeroDemo())
  ];
  return () => {
    for (const stop of stops) stop();
  };
}
