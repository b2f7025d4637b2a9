// The ids of the built-in theme files (each file is named after its id): enough to tell whether a
// profile's folder lacks one without loading and normalising the files, a large chunk. A test
// keeps this list equal to the packed files.
export const PACKED_THEME_IDS: readonly string[] = [
  "80s-v3", "80s_atari_crt", "80s_atari_crt-v2", "april-arctic-orchid", "april-aurora-forge",
  "april-brass-cosmos", "april-cherry-terminal", "april-cobalt-sunrise", "april-cyber-glitch",
  "april-deep-ocean", "april-ember-dusk", "april-jade-nocturne", "april-lagoon-signal", "april-moon-violet",
  "april-moss-radio", "april-neon-abyss", "april-sepia-circuit", "april-solar-flare", "april-synth-wave",
  "basic1", "basic2", "bbblue", "blue_shades", "brown-default-5", "brown-grains", "bubble-gum",
  "candy-shock", "ch3-static", "christmas-candlelit-noel", "christmas-gilded-cathedral",
  "chromatic-scanlines", "clear-text-z", "corner-fire-icy-opposite", "crazy-red-2", "default2", "default3",
  "default4", "diabetescandy", "electric-bloom", "fall-autumn-rain", "fall_weather_hoodies",
  "feelin-cool-asf", "giallo-neon-lite-background-blues", "giallo-neon-nightmare-2", "giallo_neon_nightmare",
  "glacier-void", "glowrave", "grindhouse_vhs", "half-rainbow-channel-03", "halloween-candy-cemetery",
  "halloween-cursed-candy", "halloween-jack-o-lantern", "halloween-neon-ritual", "halloween-void-candles",
  "icanhazcoolterminalz", "ice_cream_truck_1", "idk", "idle_tv_static_1", "lots_of_green", "many_greens",
  "milder-background", "neon-inverse", "neon-resonance", "neon_monster_mash", "neonhaze",
  "noto_100_thin_text", "oil-slick-spectrum", "pihkal-mal", "pink-green-pastels-magenta-presets",
  "prismatic-stage", "psychological_tension", "pumpkin-inferno", "pur", "purple-halloween-thriller",
  "purplefade1", "purples-white-text", "purps-nostatic", "rainbow-gradients-prism-night",
  "rainbow-pool-summer", "rainy-autumn-day", "rainy-autumn-day-needs-adjusting-light-mode-meh",
  "relaxed-darkgreenblue", "slicks_mc_slickersons_49", "slightly-adjusted-from-the-bored-color-scheme",
  "swap-meet", "techpulse", "test1", "test_aihelp_1", "tool-undertow-ribcage", "toxic_slime_lab",
  "vampires_court", "void-prism", "witchbrew-ember", "witching-hour",
];
