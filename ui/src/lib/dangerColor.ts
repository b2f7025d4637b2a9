/**
 * The colour of a menu item that deletes or closes something, for the component library's `color`
 * prop. The library's plain "red" gives a menu item a fixed middle shade, too light to read on
 * light surfaces; its red text colour is the shade that the style provider makes readable on the
 * theme's surfaces.
 */
export const DANGER_COLOR = "var(--mantine-color-red-text)";
