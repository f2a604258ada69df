import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { describe, expect, it, vi } from 'vitest';
import { preloadGhostFont } from './ghost-font';

const repoRoot = fileURLToPath(new URL('../../../../', import.meta.url));

describe('ghost font', () => {
  it('is the committed output of its generator: zero-advance marks, each with an outline', () => {
    // Fails (non-zero exit) when the file differs from a fresh build, or a mark has an advance or
    // no outline.
    expect(() =>
      execFileSync('/usr/bin/python3', ['tools/ghost-font/make_ghost_font.py', '--check'], {
        cwd: repoRoot,
        stdio: 'pipe'
      })
    ).not.toThrow();
  });

  it('is requested from the document font set at 16px for the three marks', async () => {
    const load = vi.fn().mockResolvedValue([]);
    await preloadGhostFont({ load } as unknown as FontFaceSet);
    expect(load).toHaveBeenCalledWith('16px "QuorvelMarkdownGhost"', '***===```');
  });

  it('survives a font set that cannot load it', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const load = vi.fn().mockRejectedValue(new Error('network'));
    await expect(preloadGhostFont({ load } as unknown as FontFaceSet)).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledOnce();
    warn.mockRestore();
  });
});
