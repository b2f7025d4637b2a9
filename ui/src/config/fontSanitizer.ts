// The replacement of Google fonts by packed ones, applied on load while Google fonts are off. The
// packed-font table is not built yet: until it replaces this stub, there is no sanitiser and
// fonts stay as they are.
import type { FontSanitizer } from "./normalize";

export const packedFontSanitizer = null as FontSanitizer | null;
