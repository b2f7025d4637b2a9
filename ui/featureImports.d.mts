// Types of the feature table for the interface tests that check it.
export const FEATURE_IMPORTS: Record<string, readonly string[]>;
export function featureCycle(table: Record<string, readonly string[]>): string[] | null;
