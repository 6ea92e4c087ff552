// The page's files and the few library files it loads, from fixed folders
// only: a path is matched against a short table of prefixes, and whatever
// leaves its folder, or is no plain file, is not found.
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.json': 'application/json',
  '.tsv': 'text/tab-separated-values; charset=utf-8',
};

export function staticRoutes(webDir) {
  const modules = join(webDir, 'node_modules');
  return [
    { prefix: '/vendor/chess.js/', dir: join(modules, 'chess.js', 'dist', 'esm') },
    { prefix: '/vendor/cm-chessboard/src/', dir: join(modules, 'cm-chessboard', 'src') },
    { prefix: '/vendor/cm-chessboard/assets/', dir: join(modules, 'cm-chessboard', 'assets') },
    { prefix: '/', dir: join(webDir, 'public') },
  ];
}

export async function findStaticFile(routes, urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (path.includes('\0') || path.includes('\\')) return null;
  if (path.endsWith('/')) path += 'index.html';
  for (const route of routes) {
    if (!path.startsWith(route.prefix)) continue;
    const rest = path.slice(route.prefix.length);
    if (rest.split('/').some((part) => part === '..' || part.startsWith('.'))) return null;
    const file = normalize(join(route.dir, rest));
    if (!file.startsWith(route.dir + sep)) return null;
    const type = TYPES[extname(file)];
    if (!type) return null;
    try {
      const info = await stat(file);
      if (!info.isFile()) return null;
      return { body: await readFile(file), type };
    } catch {
      return null;
    }
  }
  return null;
}
