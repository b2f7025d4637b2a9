// A tooltip whose library component mounts the first time the pointer enters its target. A
// mounted tooltip keeps its own positioning, hover and dismiss state and a portal node, and the
// main window's bars and docks draw one per button in its first frame, where none can show yet. Once mounted it is given the target's node instead of wrapping the target, so the
// target is the same node before and after (a press that began on it still ends on it).
import { Tooltip, type TooltipProps } from "@mantine/core";
import { cloneElement, useState, type MouseEvent, type ReactElement } from "react";

type TargetProps = { onMouseEnter?: (event: MouseEvent<HTMLElement>) => void };

export type LazyTooltipProps = Omit<TooltipProps, "children" | "target"> & { children: ReactElement<TargetProps> };

export function LazyTooltip({ children, ...tooltip }: LazyTooltipProps) {
  const [target, setTarget] = useState<HTMLElement | null>(null);
  const own = children.props;
  const shown = cloneElement(children, {
    onMouseEnter: (event: MouseEvent<HTMLElement>) => {
      own.onMouseEnter?.(event);
      setTarget(event.currentTarget);
    },
  });
  // The tooltip opens on the pointer's next move over the target, with its own delay.
  return (
    <>
      {shown}
      {target && <Tooltip {...tooltip} target={target} />}
    </>
  );
}
