// A number field of the assistant settings: it offers its range, saves what the entry reads as
// (the caller decides the fallback) and shows the entry as typed while focused.
import { useState } from "react";
import { NumberInput } from "@mantine/core";

export function SavedNumberField(props: {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  /** Whether the entry may hold a fraction (the temperature). */
  decimal?: boolean;
  disabled?: boolean;
  testId: string;
  onSave(entry: string | number): void;
}) {
  const [entry, setEntry] = useState<string | number | null>(null);
  return (
    <NumberInput
      size="xs"
      label={props.label}
      min={props.min}
      max={props.max}
      step={props.step}
      clampBehavior="none"
      allowDecimal={props.decimal ?? false}
      disabled={props.disabled}
      data-testid={props.testId}
      value={entry ?? props.value}
      onChange={(next) => {
        setEntry(next);
        props.onSave(next);
      }}
      onBlur={() => setEntry(null)}
    />
  );
}
