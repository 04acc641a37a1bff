// How big a picture a tool answered is, read from its first bytes before the web view decodes it:
// a few bytes of PNG can claim 20,000 × 20,000 pixels, which would take gigabytes to draw.

export interface Size {
  width: number;
  height: number;
}

// Pictures larger than this are named, not drawn.
export const mostPixels = 40_000_000;
export const mostSide = 16_384;
// Base64 characters of a picture that is drawn (about 12 MB of image).
export const mostImageCharacters = 16 * 1024 * 1024;

function firstBytes(base64: string, count: number): Uint8Array | null {
  try {
    const text = atob(base64.slice(0, Math.ceil(count / 3) * 4).replace(/[^A-Za-z0-9+/=]/g, ""));
    return Uint8Array.from(text, (char) => char.charCodeAt(0));
  } catch {
    return null;
  }
}

const word = (bytes: Uint8Array, at: number) => (bytes[at] << 8) | bytes[at + 1];
const long = (bytes: Uint8Array, at: number) => ((bytes[at] << 24) >>> 0) + (bytes[at + 1] << 16) + (bytes[at + 2] << 8) + bytes[at + 3];
const little = (bytes: Uint8Array, at: number, count: number) => bytes.slice(at, at + count).reduceRight((sum, byte) => sum * 256 + byte, 0);

function jpegSize(bytes: Uint8Array): Size | null {
  let at = 2;
  while (at + 9 < bytes.length) {
    if (bytes[at] !== 0xff) return null;
    const marker = bytes[at + 1];
    // The frame headers (SOF0…SOF15 but for DHT, JPG and DAC) carry the size.
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return { height: word(bytes, at + 5), width: word(bytes, at + 7) };
    }
    at += 2 + word(bytes, at + 2);
  }
  return null;
}

function webpSize(bytes: Uint8Array): Size | null {
  const chunk = String.fromCharCode(...bytes.slice(12, 16));
  if (chunk === "VP8X") return { width: 1 + little(bytes, 24, 3), height: 1 + little(bytes, 27, 3) };
  if (chunk === "VP8L") {
    const bits = little(bytes, 21, 4);
    return { width: 1 + (bits & 0x3fff), height: 1 + ((bits >>> 14) & 0x3fff) };
  }
  if (chunk === "VP8 ") return { width: little(bytes, 26, 2) & 0x3fff, height: little(bytes, 28, 2) & 0x3fff };
  return null;
}

// The picture's size as its header gives it; null when the header can't be read.
export function imageSize(mimeType: string, base64: string): Size | null {
  const bytes = firstBytes(base64, mimeType === "image/jpeg" ? 65536 : 32);
  if (!bytes) return null;
  if (mimeType === "image/png" && bytes.length >= 24) return { width: long(bytes, 16), height: long(bytes, 20) };
  if (mimeType === "image/gif" && bytes.length >= 10) return { width: little(bytes, 6, 2), height: little(bytes, 8, 2) };
  if (mimeType === "image/webp" && bytes.length >= 30) return webpSize(bytes);
  if (mimeType === "image/jpeg") return jpegSize(bytes);
  return null;
}

// Why a picture isn't drawn, or null when it may be.
export function imageRefusal(mimeType: string, base64: string): string | null {
  if (base64.length > mostImageCharacters) return `An image of ${Math.round((base64.length * 3) / 4 / 1048576)} MB, too large to show.`;
  const size = imageSize(mimeType, base64);
  if (!size) return "An image whose size can't be read, so Morvane doesn't show it.";
  if (size.width > mostSide || size.height > mostSide || size.width * size.height > mostPixels) {
    return `An image of ${size.width.toLocaleString("en-US")} × ${size.height.toLocaleString("en-US")} pixels, too large to show.`;
  }
  return null;
}
