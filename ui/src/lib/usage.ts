// The usage-event client every part of the interface reports to. The metrics client itself is not
// built yet: until it replaces this module's body, events are dropped here.
export type UsageProps = Record<string, string | number | boolean>;

/** Records one usage event; `props` carries only the allowed keys. */
export function trackEvent(_name: string, _props: UsageProps): void {}
