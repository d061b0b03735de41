// The agent badge: the agent's logo, or its initial in a small box, in the
// current text colour. The name only ever reaches the page as text.
import { AGENT_DRAWINGS } from './agentDrawings';
import { agentInitial, agentLogo, initialFontSize } from './agentLogo';

export interface AgentBadgeProps {
  name: string;
  // Width and height in px.
  size?: number;
  className?: string;
  // A tooltip; the badge is decorative otherwise (its name is written beside it).
  title?: string;
}

export function AgentBadge({ name, size = 12, className = '', title }: AgentBadgeProps) {
  const logo = agentLogo(name);
  const label = title ? { title, role: 'img', 'aria-label': title } : { 'aria-hidden': true };
  if (logo) {
    return (
      <svg
        viewBox="0 0 24 24"
        width={size}
        height={size}
        fill="currentColor"
        className={`agent-badge shrink-0 ${className}`}
        data-testid="agent-badge"
        data-agent-logo={logo}
        {...label}
      >
        {title && <title>{title}</title>}
        <path d={AGENT_DRAWINGS[logo]} />
      </svg>
    );
  }
  return (
    <span
      className={`agent-badge inline-flex shrink-0 items-center justify-center rounded-[3px] border border-current leading-none font-semibold ${className}`}
      style={{ width: size, height: size, fontSize: initialFontSize(size) }}
      data-testid="agent-badge"
      data-agent-initial=""
      {...label}
    >
      {agentInitial(name)}
    </span>
  );
}

const SVG = 'http://www.w3.org/2000/svg';

// The same badge as a plain element, for views drawn outside React (the
// editor's change marks); null for a name without a logo.
export function agentLogoElement(name: string, size: number): SVGSVGElement | null {
  const logo = agentLogo(name);
  if (!logo) return null;
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('width', String(size));
  svg.setAttribute('height', String(size));
  svg.setAttribute('fill', 'currentColor');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('class', 'agent-badge');
  svg.dataset.agentLogo = logo;
  const path = document.createElementNS(SVG, 'path');
  path.setAttribute('d', AGENT_DRAWINGS[logo]);
  svg.append(path);
  return svg;
}
