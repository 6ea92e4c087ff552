// The frozen search (option Classic) prints, byte for byte, the game and
// analysis transcript recorded from it (the clock aside), in both builds.
// Its bench and "test" are checked in bench.test.mjs and transcript.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { executables } from './line_session.mjs';
import { classicTranscript } from './classic_transcript.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));

const DATA = process.env.ORVEL_TEST_DATA ?? join(HERE, '..', 'data');
const RECORDED = readFileSync(join(DATA, 'classic-transcript.txt'), 'latin1');

for (const engine of executables()) {
  test(`${engine.name}: Classic plays and analyses as recorded`, async () => {
    assert.equal(await classicTranscript(engine.path), RECORDED);
  });
}
