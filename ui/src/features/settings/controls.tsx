// The small controls every settings tab is made of.
import { ColorInput, NumberInput, Stack, Text, Title } from "@mantine/core";
import type { ReactNode } from "react";

export function SettingsGroup({ title, note, children, testId }: { title: string; note?: string; children?: ReactNode; testId?: string }) {
  return (
    <section className="settings-group" data-testid={testId}>
      <Title order={5}>{title}</Title>
      {note && (
        <Text size="xs" c="dimmed">
          {note}
        </Text>
      )}
      <Stack gap="xs">{children}</Stack>
    </section>
  );
}

export function ColorField({ label, value, onChange, testId }: { label: string; value: string; onChange(value: string): void; testId?: string }) {
  return <ColorInput label={label} value={value} onChange={onChange} format="hex" data-testid={testId} />;
}

export interface NumberRange {
  min: number;
  max: number;
  step?: number;
  /** Stored when the entered text is not a number. */
  fallback: number;
  /** Out-of-range numbers are stored clamped (otherwise the field clamps them when it loses focus). */
  clamp?: boolean;
}

/** The number a field stores for what the user typed. */
export function numberFromField(value: number | string, range: NumberRange): number {
  const number = typeof value === "number" ? value : Number.parseFloat(value);
  if (!Number.isFinite(number)) return range.fallback;
  return range.clamp ? Math.min(range.max, Math.max(range.min, number)) : number;
}

export function NumberField({
  label,
  value,
  range,
  onChange,
  testId,
  disabled,
}: {
  label: string;
  value: number;
  range: NumberRange;
  onChange(value: number): void;
  testId?: string;
  disabled?: boolean;
}) {
  return (
    <NumberInput
      label={label}
      value={value}
      min={range.min}
      max={range.max}
      step={range.step ?? 1}
      decimalScale={range.step !== undefined && !Number.isInteger(range.step) ? 2 : 0}
      disabled={disabled}
      onChange={(next) => onChange(numberFromField(next, range))}
      data-testid={testId}
    />
  );
}
