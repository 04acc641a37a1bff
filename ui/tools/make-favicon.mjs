// Writes public/favicon.ico: the orange rounded square with a white "M", drawn pixel by pixel
// as a 32x32 BMP inside an ICO container. Run once when the icon changes: node tools/make-favicon.mjs
import { writeFileSync } from "node:fs";

const size = 32;
const orange = [0x3b, 0x64, 0xc8, 0xff]; // BGRA
const white = [0xff, 0xff, 0xff, 0xff];
const clear = [0, 0, 0, 0];

function inRoundedSquare(x, y) {
  const r = 7;
  const cx = Math.min(Math.max(x, r), size - 1 - r);
  const cy = Math.min(Math.max(y, r), size - 1 - r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
}

function inLetter(x, y) {
  if (y < 8 || y > 23) return false;
  if (x >= 8 && x <= 10) return true;
  if (x >= 21 && x <= 23) return true;
  const diagonal = y - 8;
  return (Math.abs(x - (10 + diagonal * 0.7)) < 1.6 || Math.abs(x - (21 - diagonal * 0.7)) < 1.6) && diagonal <= 8;
}

const pixels = [];
for (let row = size - 1; row >= 0; row--) {
  for (let x = 0; x < size; x++) pixels.push(...(!inRoundedSquare(x, row) ? clear : inLetter(x, row) ? white : orange));
}
const mask = Buffer.alloc((size * size) / 8);
const header = Buffer.alloc(40);
header.writeUInt32LE(40, 0);
header.writeInt32LE(size, 4);
header.writeInt32LE(size * 2, 8);
header.writeUInt16LE(1, 12);
header.writeUInt16LE(32, 14);
const image = Buffer.concat([header, Buffer.from(pixels), mask]);
const icon = Buffer.alloc(22);
icon.writeUInt16LE(1, 2);
icon.writeUInt16LE(1, 4);
icon.writeUInt8(size, 6);
icon.writeUInt8(size, 7);
icon.writeUInt16LE(1, 10);
icon.writeUInt16LE(32, 12);
icon.writeUInt32LE(image.length, 14);
icon.writeUInt32LE(22, 18);
writeFileSync(new URL("../public/favicon.ico", import.meta.url), Buffer.concat([icon, image]));
