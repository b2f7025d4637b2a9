// The controls the Effects tab's cards are made of: a collapsible card, a labelled slider, and the
// dimmed block that holds a disabled effect's controls.
import { Slider, Text, UnstyledButton } from "@mantine/core";
import { useState, type ReactNode } from "react";

export function EffectCard({ title, summary, children, testId }: { title: string; summary: string; children: ReactNode; testId?: string }) {
  const [open, setOpen] = useState(true);
  return (
    <section className="effect-card" data-testid={testId}>
      <UnstyledButton className="effect-card-header" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="effect-card-title">{title}</span>
        <span className="effect-card-summary">{summary}</span>
      </UnstyledButton>
      {open && <div className="effect-card-body">{children}</div>}
    </section>
  );
}

export interface EffectSliderProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  onChange(value: number): void;
  onChangeEnd?(value: number): void;
  onBlur?(): void;
  testId?: string;
}

export function EffectSlider({ label, value, min, max, step = 1, onChange, onChangeEnd, onBlur, testId }: EffectSliderProps) {
  return (
    <div className="effect-slider" data-testid={testId}>
      <Text size="sm">{label}</Text>
      <Slider value={value} min={min} max={max} step={step} label={null} onChange={onChange} onChangeEnd={onChangeEnd} onBlur={onBlur} thumbLabel={label} />
    </div>
  );
}

/** A card's controls stay usable while its effect is off, only dimmed. */
export function Dimmed({ off, children }: { off: boolean; children: ReactNode }) {
  return <div className={off ? "effect-controls effect-controls-off" : "effect-controls"}>{children}</div>;
}
