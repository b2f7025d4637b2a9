// The kinds of window the interface has, and the product's name that titles them.

export type WindowKind = "main" | "settings" | "assistant";

/** The product's name as the user sees it; never translated. */
export const PRODUCT_DISPLAY_NAME = "Marrowlark";
